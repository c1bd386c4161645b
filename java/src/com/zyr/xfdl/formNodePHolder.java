package com.zyr.xfdl;

/** A holder whose value travels through the field of com.zyr.ObjectHolder. */
public class formNodePHolder extends com.zyr.ObjectHolder {
}
