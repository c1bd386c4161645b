package pwstest;

import com.zyr.error.ZyrException;
import com.zyr.pwx.PWX;
import com.zyr.vek;

/** A Java program that hosts the system: loads the core library and starts it. */
public final class HostMain {
    private HostMain() {
    }

    public static void main(String[] args) {
        System.load(args[0]);
        vek.InitPWS("javahost");
        PWX pwx;
        try {
            pwx = vek.PWSGetGlobalPWX();
        } catch (ZyrException e) {
            System.out.println("no engine joined: " + e.getMessage());
            System.exit(2);
            return;
        }
        System.out.println("joined " + (pwx != null ? pwx.getClass().getName() : "null"));
        vek.DebugStringf("%s %d written as it is");
        System.exit(pwx != null ? 0 : 3);
    }
}
