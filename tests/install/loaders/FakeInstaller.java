// A stand-in for the Forge and NeoForge installer builds that have no command line for a client
// install (Forge's between 2018-10-02 and 2024-01-11 and its legacy 1.x line, NeoForge's before
// 2024-01-02). Like them it parses its options with jopt-simple's rules, so `--installClient` ends it
// with jopt-simple's refusal and exit status 1, and without options it would open its window, which
// a machine without a display refuses. The launcher must never need to run it.
import java.util.List;

public class FakeInstaller {
    private static final List<String> OPTIONS = List.of("installServer", "extract", "help", "h", "offline", "debug", "mirror");

    public static void main(String[] args) {
        System.out.println("JVM info: " + System.getProperty("java.vendor") + " - " + System.getProperty("java.version") + " - "
                + System.getProperty("java.vm.version"));
        System.out.println("java.net.preferIPv4Stack=true");
        for (String arg : args) {
            if (!arg.startsWith("-")) continue;
            String name = arg.replaceFirst("^--?", "");
            int equals = name.indexOf('=');
            if (equals >= 0) name = name.substring(0, equals);
            if (OPTIONS.contains(name)) continue;
            System.err.println("Exception in thread \"main\" joptsimple.UnrecognizedOptionException: " + name + " is not a recognized option");
            System.err.println("\tat joptsimple.OptionException.unrecognizedOption(OptionException.java:108)");
            System.err.println("\tat joptsimple.OptionParser.handleLongOptionToken(OptionParser.java:510)");
            System.err.println("\tat joptsimple.OptionParserState$2.handleArgument(OptionParserState.java:56)");
            System.err.println("\tat joptsimple.OptionParser.parse(OptionParser.java:396)");
            System.err.println("\tat net.minecraftforge.installer.SimpleInstaller.main(SimpleInstaller.java:156)");
            System.exit(1);
        }
        System.err.println("Exception in thread \"main\" java.awt.HeadlessException: No X11 DISPLAY variable was set");
        System.exit(1);
    }
}
