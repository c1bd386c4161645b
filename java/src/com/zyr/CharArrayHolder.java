package com.zyr;

/** Carries one value of type char[] out of (or into) a call. */
public class CharArrayHolder {
    public char[] value;

    public CharArrayHolder() {
    }

    public CharArrayHolder(char[] value) {
        this.value = value;
    }
}
