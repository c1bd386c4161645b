package com.zyr;

/** Carries one value of type double[] out of (or into) a call. */
public class DoubleArrayHolder {
    public double[] value;

    public DoubleArrayHolder() {
    }

    public DoubleArrayHolder(double[] value) {
        this.value = value;
    }
}
