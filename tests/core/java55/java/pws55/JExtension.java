package pws55;

import com.zyr.pwx.ExtensionImplBase;
import com.zyr.pwx.PWX;

/** An extension object written in Java, handed to C: it registers a service when started. */
public class JExtension extends ExtensionImplBase {
    public com.zyr.pwx.PWX registry;
    public int started;

    @Override public PWX GIGetPWX() { return registry; }

    @Override public void ExtensionInit(PWX pwx) {
        started++;
        registry = pwx;
        pwx.PWXRegisterInterface(new JService("from an extension object"), "pws55.ByExtension", 0x01000300,
                                 0x01000300, 0x01000300, 0, null, null);
    }
}
