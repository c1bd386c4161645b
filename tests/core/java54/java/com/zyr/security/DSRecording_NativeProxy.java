package com.zyr.security;

/** The Java side of the tests' recording signature engine (a C object of class
 * com.zyr.security.DSRecording). */
public class DSRecording_NativeProxy extends DigitalSignature_NativeProxy {
}
