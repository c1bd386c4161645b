package pwstest;

import com.zyr.pwx.PWX;

/** An extension the Java loader starts: it keeps the registry it was handed. */
public class TestExtension {
    public static int started;
    public static PWX registry;

    public void ExtensionInit(PWX pwx) {
        started++;
        registry = pwx;
    }
}
