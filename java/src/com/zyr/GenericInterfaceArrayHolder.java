package com.zyr;

/** A holder whose value travels through the field of com.zyr.ObjectArrayHolder. */
public class GenericInterfaceArrayHolder extends com.zyr.ObjectArrayHolder {
}
