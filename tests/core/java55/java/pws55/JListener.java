package pws55;

import com.zyr.PWSUserData;
import com.zyr.pwx.PWXEvent;
import com.zyr.pwx.PWXListenerImplBase;

/** An event listener in Java: keeps the type and the text of the last event's data. */
public class JListener extends PWXListenerImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public int type = -1;
    public String text;
    public int calls;

    @Override public void PWXHandleEvent(PWXEvent event) {
        calls++;
        type = event.PWXGetEventType();
        PWSUserData data = event.PWXGetEventData();
        text = data == null ? null : data.PWUDGetString();
    }
}
