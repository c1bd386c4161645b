package pwsbench;

import com.zyr.xfdl.formNodeP;

/** The Java side of the field-read benchmark: count reads of one value. */
public final class FieldRead {
    private FieldRead() {
    }

    public static int read(formNodeP form, String reference, int times) {
        int length = 0;
        for (int i = 0; i < times; i++) length += form.UFLGetLiteralByRef(reference, 0).length();
        return length;
    }
}
