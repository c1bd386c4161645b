package com.zyr;

/** Carries one value of type int[] out of (or into) a call. */
public class IntArrayHolder {
    public int[] value;

    public IntArrayHolder() {
    }

    public IntArrayHolder(int[] value) {
        this.value = value;
    }
}
