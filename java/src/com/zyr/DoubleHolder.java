package com.zyr;

/** Carries one value of type double out of (or into) a call. */
public class DoubleHolder {
    public double value;

    public DoubleHolder() {
    }

    public DoubleHolder(double value) {
        this.value = value;
    }
}
