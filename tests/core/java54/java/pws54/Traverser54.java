package pws54;

import com.zyr.PWSUserData;
import com.zyr.PWSUserDataHolder;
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
    public void UFLTraverseFormNode(formNodeP node, PWSUserDataHolder data) {
        nodes.add(node);
        seen.add(data.value);
        if (replacement != null) data.value = replacement;
        if (clear) data.value = null;
    }
}
