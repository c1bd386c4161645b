package com.zyr;

/** Carries one value of type int out of (or into) a call. */
public class IntHolder {
    public int value;

    public IntHolder() {
    }

    public IntHolder(int value) {
        this.value = value;
    }
}
