package pws54;

import com.zyr.xfdl.formNodeP;
import java.util.ArrayList;
import java.util.List;

/** A field check record written in Java: records what it is asked. */
public class CheckRec54 extends com.zyr.editchecking.FTCheckRecImplBase {
    public final List<String> calls = new ArrayList<>();
    public String message;

    @Override
    public void FTDestroy() {
        calls.add("FTDestroy");
    }

    @Override
    public void FTLoad(String format) {
        calls.add("FTLoad " + format);
    }

    @Override
    public short FTLoadNode(formNodeP node) {
        return 0;
    }

    @Override
    public short FTGetCheckType() {
        return 0;
    }

    @Override
    public short FTCheckRunningValue() {
        return 0;
    }

    @Override
    public short FTCheckFinalValue() {
        return 0;
    }

    @Override
    public short FTCheckValue(boolean mode) {
        calls.add("FTCheckValue " + mode);
        return 7;
    }

    @Override
    public void FTSetInputString(String text) {
        calls.add("FTSetInputString " + text);
    }

    @Override
    public void FTSetUserPrefs(short preferences) {
    }

    @Override
    public String FTGetFieldTemplate() {
        return "";
    }

    @Override
    public boolean FTGetChangedFlag() {
        return true;
    }

    @Override
    public boolean FTGetInputEmptyFlag() {
        return false;
    }

    @Override
    public String FTGetMessage() {
        return message;
    }

    @Override
    public String FTGetOutputString() {
        return "out";
    }
}
