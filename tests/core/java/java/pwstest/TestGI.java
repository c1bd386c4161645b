package pwstest;

import com.zyr.GenericInterfaceImplBase;
import com.zyr.pwx.PWX;
import com.zyr.pwx.PWXEvent;
import com.zyr.pwx.PWXListener;

/** A Java implementation of the generic interface that C calls through its proxy. */
public class TestGI extends GenericInterfaceImplBase {
    public PWX registry;
    public boolean fail;
    public int calls;
    public int lastEventType;

    @Override
    public PWX GIGetPWX() {
        calls++;
        if (fail) throw new IllegalStateException("refused on purpose");
        return registry;
    }

    @Override
    public void GIRegisterListener(PWXListener listener, int eventType, int priority) {
        calls++;
        lastEventType = eventType;
    }

    @Override
    public void GIDeregisterListener(PWXListener listener, int eventType) {
        calls++;
    }

    @Override
    public void GINotifyListeners(PWXEvent event) {
        calls++;
    }
}
