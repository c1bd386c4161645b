package pws54;

import com.zyr.IntHolder;
import com.zyr.StringHolder;
import com.zyr.io.DataPool;
import com.zyr.xfdl.XFDL;
import com.zyr.xfdl.formNodeP;
import com.zyr.xfdl.formNodePHolder;

/** A form parser written in Java: the pool after its MIME line is XFDL text, read by
 * the form library. */
public class Parser54 extends com.zyr.xfdl.ParserImplBase {
    private final XFDL xfdl;
    public int reads;
    public String lastWrite = "";

    public Parser54(XFDL xfdl) {
        this.xfdl = xfdl;
    }

    @Override
    public void ParserReadData(DataPool pool, int flags, formNodePHolder form) {
        reads++;
        StringBuilder text = new StringBuilder();
        StringHolder line = new StringHolder();
        while (!pool.DPEof()) {
            String got = pool.DPGets(line, (short) 200);
            if (got.isEmpty()) break;
            text.append(got);
        }
        form.value = xfdl.UFLReadFormFromString(text.toString(), flags);
    }

    @Override
    public void ParserWriteData(formNodeP form, DataPool pool, int flags, formNodeP node) {
    }

    @Override
    public void ParserWriteOption(formNodeP option, DataPool pool, short first, short second, formNodeP node,
                                  IntHolder out1, IntHolder out2) {
        lastWrite = first + " " + second;
        if (out1 != null) out1.value = 7;
        if (out2 != null) out2.value = 0x12345678;
    }
}
