package com.zyr;

/** Carries one value of type Object out of (or into) a call. */
public class ObjectHolder {
    public Object value;

    public ObjectHolder() {
    }

    public ObjectHolder(Object value) {
        this.value = value;
    }
}
