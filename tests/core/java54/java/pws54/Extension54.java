package pws54;

import com.zyr.pwx.PWX;
import com.zyr.pwx.PWXEvent;
import com.zyr.pwx.PWXListener;

/** An extension written in Java: remembers the registry it was started with. */
public class Extension54 extends com.zyr.pwx.ExtensionImplBase {
    public PWX started;
    public int inits;

    @Override
    public PWX GIGetPWX() {
        return started;
    }

    @Override
    public void GIRegisterListener(PWXListener listener, int eventType, int priority) {
    }

    @Override
    public void GIDeregisterListener(PWXListener listener, int eventType) {
    }

    @Override
    public void GINotifyListeners(PWXEvent event) {
    }

    @Override
    public void ExtensionInit(PWX registry) {
        inits++;
        started = registry;
    }
}
