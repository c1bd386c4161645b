package pws55;

import com.zyr.GenericInterfaceImplBase;

/** A plain interface object written in Java, for the registry. */
public class JService extends GenericInterfaceImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    @Override public void GIRegisterListener(com.zyr.pwx.PWXListener l, int type, int priority) {}
    @Override public void GIDeregisterListener(com.zyr.pwx.PWXListener l, int type) {}
    @Override public void GINotifyListeners(com.zyr.pwx.PWXEvent e) {}
    public final String name;

    public JService(String name) { this.name = name; }
}
