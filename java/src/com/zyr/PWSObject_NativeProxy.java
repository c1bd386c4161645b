package com.zyr;

/**
 * Stands in Java for a C object.  theProxy is the bridge's handle of the C object, not
 * its address: the bridge resolves it at every call and refuses it once the C object
 * is gone.
 */
public class PWSObject_NativeProxy implements PWSObject {
    protected int theProxy;

    public PWSObject_NativeProxy() {
    }

    @Override
    public String toString() {
        return getClass().getName() + "@" + Integer.toHexString(theProxy);
    }
}
