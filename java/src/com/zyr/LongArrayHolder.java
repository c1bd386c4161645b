package com.zyr;

/** Carries one value of type long[] out of (or into) a call. */
public class LongArrayHolder {
    public long[] value;

    public LongArrayHolder() {
    }

    public LongArrayHolder(long[] value) {
        this.value = value;
    }
}
