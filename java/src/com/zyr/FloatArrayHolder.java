package com.zyr;

/** Carries one value of type float[] out of (or into) a call. */
public class FloatArrayHolder {
    public float[] value;

    public FloatArrayHolder() {
    }

    public FloatArrayHolder(float[] value) {
        this.value = value;
    }
}
