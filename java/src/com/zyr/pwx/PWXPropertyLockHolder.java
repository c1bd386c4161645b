package com.zyr.pwx;

/** A holder whose value travels through the field of com.zyr.ObjectHolder. */
public class PWXPropertyLockHolder extends com.zyr.ObjectHolder {
}
