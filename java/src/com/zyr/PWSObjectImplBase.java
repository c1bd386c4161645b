package com.zyr;

import java.util.HashMap;
import java.util.Map;

/**
 * The root of every Java implementation of a system interface.  The bridge keeps, per
 * key, one int on the object: key 3 is the handle of the C proxy object that stands
 * for this object in C.
 */
public abstract class PWSObjectImplBase implements PWSObject {
    private final Map<Integer, Integer> proxies = new HashMap<>();

    public synchronized int PWSObject_GetProxy(int key) {
        Integer value = proxies.get(key);
        return value == null ? 0 : value;
    }

    public synchronized void PWSObject_SetProxy(int key, int value) {
        proxies.put(key, value);
    }
}
