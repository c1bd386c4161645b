package com.zyr;

/** Carries one value of type boolean out of (or into) a call. */
public class BooleanHolder {
    public boolean value;

    public BooleanHolder() {
    }

    public BooleanHolder(boolean value) {
        this.value = value;
    }
}
