package pws55;

import com.zyr.pwx.PWX;

/** An extension that registers a Java interface object under "pws55.Started". */
public class RegisteringExtension {
    public static int started;

    public void ExtensionInit(PWX pwx) {
        started++;
        pwx.PWXRegisterInterface(new JService("started " + started), "pws55.Started", 0x01000300, 0x01000300,
                                 0x01000300 + started, 0, null, null);
    }
}
