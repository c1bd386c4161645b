package com.zyr;

/** Carries one value of type float out of (or into) a call. */
public class FloatHolder {
    public float value;

    public FloatHolder() {
    }

    public FloatHolder(float value) {
        this.value = value;
    }
}
