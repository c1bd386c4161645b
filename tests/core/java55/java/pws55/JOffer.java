package pws55;

import com.zyr.GenericInterface;
import com.zyr.GenericInterfaceHolder;
import com.zyr.IntHolder;
import com.zyr.pwx.PWXInterfaceListenerImplBase;

/** An interface listener in Java: offers its object for lookups of its name. */
public class JOffer extends PWXInterfaceListenerImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public GenericInterface offer;
    public int asked;

    @Override public short PWXAskForInterface(String name, int version, int reserved, String[] criteria,
                                              GenericInterfaceHolder object, IntHolder offered, IntHolder score) {
        asked++;
        if (offer == null) return 3;
        object.value = offer;
        offered.value = 0x01000300;
        score.value = 1;
        return 2;
    }
}
