package pws55;

import com.zyr.GenericInterface;
import com.zyr.IntHolder;
import com.zyr.pwx.PWXCriteriaMatchingHandlerImplBase;

/** A criteria handler in Java: a full match when the first criterion is its word. */
public class JCriteria extends PWXCriteriaMatchingHandlerImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public String word = "blue";
    public boolean fail;
    public String lastFirst;

    @Override public short PWXInterfaceMatchCriteria(GenericInterface object, int version, int reserved,
                                                     String[] criteria, IntHolder score) {
        if (fail) throw new IllegalStateException("criteria refused on purpose");
        lastFirst = criteria.length > 0 ? criteria[0] : null;
        if (criteria.length > 0 && word.equals(criteria[0])) {
            score.value = 9;
            return 2;
        }
        return 3;
    }
}
