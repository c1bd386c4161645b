package pws54;

import com.zyr.PWSUserData;
import com.zyr.PWSUserDataHolder;
import com.zyr.pwx.PWX;
import com.zyr.pwx.PWXEvent;
import com.zyr.pwx.PWXListener;
import com.zyr.xfdl.formNodeP;
import java.util.ArrayList;
import java.util.List;

/** A traverser written in Java: counts the nodes and swaps the walk's user data. */
public class Traverser54 extends com.zyr.xfdl.FormTraverserImplBase {
    public final List<formNodeP> nodes = new ArrayList<>();
    public final List<Object> seen = new ArrayList<>();
    public PWSUserData replacement;
    public boolean clear;

    @Override
    public PWX GIGetPWX() {
        return null;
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
    public void UFLTraverseFormNode(formNodeP node, PWSUserDataHolder data) {
        nodes.add(node);
        seen.add(data.value);
        if (replacement != null) data.value = replacement;
        if (clear) data.value = null;
    }
}
