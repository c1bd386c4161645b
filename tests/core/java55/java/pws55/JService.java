package pws55;

import com.zyr.GenericInterfaceImplBase;

/** A plain interface object written in Java, for the registry. */
public class JService extends GenericInterfaceImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public final String name;

    public JService(String name) { this.name = name; }
}
