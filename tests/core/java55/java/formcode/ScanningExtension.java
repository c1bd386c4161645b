package formcode;

import com.zyr.pwx.PWX;

/** Code as a form would bring it: it tries to scan a folder for extensions and to start a VM. */
public class ScanningExtension {
    public void ExtensionInit(PWX pwx) {
        pws55.Side55.lastScan = pws55.Side55.scan(pwx, System.getProperty("java.io.tmpdir"));
        pws55.Side55.lastStart = pws55.Side55.startVM();
    }
}
