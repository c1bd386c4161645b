package pws54;

import com.zyr.pwx.PWX;

/** An extension written in Java: remembers the registry it was started with. */
public class Extension54 extends com.zyr.pwx.ExtensionImplBase {
    public PWX started;
    public int inits;

    @Override
    public PWX GIGetPWX() {
        return started;
    }

    @Override
    public void ExtensionInit(PWX registry) {
        inits++;
        started = registry;
    }
}
