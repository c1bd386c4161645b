package com.zyr;

/** A holder whose value travels through the field of com.zyr.ObjectHolder. */
public class GenericInterfaceHolder extends com.zyr.ObjectHolder {
}
