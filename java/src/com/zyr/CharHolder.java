package com.zyr;

/** Carries one value of type char out of (or into) a call. */
public class CharHolder {
    public char value;

    public CharHolder() {
    }

    public CharHolder(char value) {
        this.value = value;
    }
}
