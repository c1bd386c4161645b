package pws55;

import com.zyr.PWSObject;
import com.zyr.PWSUserDataImplBase;

/** A typed value written in Java: a truth value that can be made to fail. */
public class JUserData extends PWSUserDataImplBase {
    public boolean truth;
    public boolean fail;
    public int setCalls;
    public int raw;
    public String text;

    @Override public int PWUDGetType() { return 6; }
    @Override public boolean PWUDGetFreeValueFlag() { return false; }
    @Override public void PWUDSetFreeValueFlag(boolean flag) {}
    @Override public void PWUDClear() {}
    @Override public String PWUDGetString() { return text; }
    @Override public void PWUDSetString(String s) { text = s; }
    @Override public short PWUDGetShort() { return -2; }
    @Override public void PWUDSetShort(short s) {}
    @Override public short PWUDGetUnsignedShort() { return (short) -1; }
    @Override public void PWUDSetUnsignedShort(short s) {}
    @Override public int PWUDGetLong() { return -3; }
    @Override public void PWUDSetLong(int v) {}
    @Override public int PWUDGetUnsignedLong() { return -1; }
    @Override public void PWUDSetUnsignedLong(int v) {}
    @Override public boolean PWUDGetBoolean() {
        if (fail) throw new IllegalStateException("no truth today");
        return truth;
    }
    @Override public void PWUDSetBoolean(boolean b) { setCalls++; truth = b; }
    @Override public PWSObject PWUDGetInterface() { return null; }
    @Override public void PWUDSetInterface(PWSObject o) {}
    @Override public int PWUDGetRaw() { return raw; }
    @Override public void PWUDSetRaw(int r) { raw = r; }
}
