package com.zyr;

/** Carries one value of type boolean[] out of (or into) a call. */
public class BooleanArrayHolder {
    public boolean[] value;

    public BooleanArrayHolder() {
    }

    public BooleanArrayHolder(boolean[] value) {
        this.value = value;
    }
}
