package pwstest;

import com.zyr.util.IdentifierFactoryImplBase;

/** An identifier factory in Java: its answer tells which flag it was given. */
public class TestIDF extends IdentifierFactoryImplBase {
    @Override
    public String IDFGetUUID(boolean flag) {
        return flag ? "yes" : "no";
    }
}
