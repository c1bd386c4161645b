package com.zyr;

/** A holder whose value travels through the field of com.zyr.ObjectHolder. */
public class PWSUserDataHolder extends com.zyr.ObjectHolder {
}
