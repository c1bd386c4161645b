package pws55;

import com.zyr.DoubleHolder;
import com.zyr.IntHolder;
import com.zyr.StringHolder;
import com.zyr.editchecking.FTCheckRec;
import com.zyr.editchecking.FTManagerImplBase;
import com.zyr.xfdl.formNodeP;

/** A field-type manager written in Java: times are hours, anything else is refused. */
public class JManager extends FTManagerImplBase {
    public com.zyr.pwx.PWX registry;
    @Override public com.zyr.pwx.PWX GIGetPWX() { return registry; }
    public int calls;

    @Override public FTCheckRec FTNewRec() { calls++; return null; }
    @Override public short FTTimeToDouble(String text, DoubleHolder value) {
        calls++;
        if (text == null) throw new IllegalArgumentException("no time text");
        value.value = Double.parseDouble(text) / 24.0;
        return 0;
    }
    @Override public short FTConvertDate(String text, StringHolder converted, String pattern) {
        calls++;
        converted.value = text + "@" + pattern;
        return 0;
    }
    @Override public short FTIntToLong(String text, IntHolder value) { calls++; value.value = Integer.parseInt(text); return -100; }
    @Override public short FTFloatToDouble(String text, DoubleHolder value) { calls++; return -1000; }
    @Override public short FTDateToLong(String text, FTCheckRec rec, IntHolder value) { calls++; return -1000; }
    @Override public short FTCheckRunningValueByNode(formNodeP node) { calls++; return 0; }
    @Override public short FTCheckFinalValueByNode(formNodeP node) { calls++; return 0; }
    @Override public short FTCheckValueByNode(formNodeP node, boolean running) { calls++; return (short) (running ? 1 : 2); }
    public String lastInput;
    @Override public short FTSetInputStringByNode(formNodeP node, String text) {
        calls++;
        lastInput = text;
        return (short) ("refuse".equals(text) ? -1000 : 0);
    }
    @Override public short FTSetUserPrefsByNode(formNodeP node, short prefs) { calls++; return 0; }
    @Override public String FTGetFieldTemplateByNode(formNodeP node) { calls++; return "99/99"; }
    @Override public short FTGetCheckTypeByNode(formNodeP node) { calls++; return 3; }
    @Override public short FTGetChangedFlagByNode(formNodeP node) { calls++; return 0; }
    @Override public short FTGetInputEmptyFlagByNode(formNodeP node) { calls++; return 0; }
    @Override public String FTGetMessageByNode(formNodeP node) { calls++; return null; }
    @Override public String FTGetOutputStringByNode(formNodeP node) { calls++; return "out"; }
}
