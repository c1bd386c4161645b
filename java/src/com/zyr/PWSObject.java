package com.zyr;

/** Any object of the system seen from Java: a C object's native proxy or a Java implementation. */
public interface PWSObject {
}
