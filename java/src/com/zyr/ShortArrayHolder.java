package com.zyr;

/** Carries one value of type short[] out of (or into) a call. */
public class ShortArrayHolder {
    public short[] value;

    public ShortArrayHolder() {
    }

    public ShortArrayHolder(short[] value) {
        this.value = value;
    }
}
