package com.zyr.pwx;

/**
 * A security manager that also decides which natives of the system Java code may
 * call.  The permission name is the native's class and method ("com.zyr.java.JavaCore.JCStartVM");
 * a refusal throws SecurityException, which reaches the caller of the native.
 */
@SuppressWarnings("removal")
public class ZyrSecurityManager extends SecurityManager {
    public void checkNativeAccess(String permission) {
        checkPermission(new RuntimePermission("zyrNative." + permission));
    }
}
