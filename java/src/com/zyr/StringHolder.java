package com.zyr;

/** Carries one value of type String out of (or into) a call. */
public class StringHolder {
    public String value;

    public StringHolder() {
    }

    public StringHolder(String value) {
        this.value = value;
    }
}
