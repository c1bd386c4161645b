package com.zyr.error;

/**
 * A call into the system failed.  The message is the error history of the failure:
 * one line per report, from where it was detected up to the native that was called.
 */
public class ZyrException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public ZyrException(String history) {
        super(history);
    }

    /** Whether a report of the history names this function (its "at NAME(" line). */
    public boolean reportedAt(String function) {
        String m = getMessage();
        return m != null && m.contains("at " + function + "(");
    }
}
