package com.zyr;

/** Carries one value of type Object[] out of (or into) a call. */
public class ObjectArrayHolder {
    public Object[] value;

    public ObjectArrayHolder() {
    }

    public ObjectArrayHolder(Object[] value) {
        this.value = value;
    }
}
