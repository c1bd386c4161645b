package com.zyr;

/** Carries one value of type byte[] out of (or into) a call. */
public class ByteArrayHolder {
    public byte[] value;

    public ByteArrayHolder() {
    }

    public ByteArrayHolder(byte[] value) {
        this.value = value;
    }
}
