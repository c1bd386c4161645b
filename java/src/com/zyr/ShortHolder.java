package com.zyr;

/** Carries one value of type short out of (or into) a call. */
public class ShortHolder {
    public short value;

    public ShortHolder() {
    }

    public ShortHolder(short value) {
        this.value = value;
    }
}
