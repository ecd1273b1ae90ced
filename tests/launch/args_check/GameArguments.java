package orvel.check;

import com.google.gson.Gson;
import com.google.gson.JsonObject;
import java.io.File;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import joptsimple.OptionParser;
import joptsimple.OptionSet;
import joptsimple.OptionSpec;

// Reads the game arguments of a recorded command line the way the game of 1.7 and 1.8 reads them:
// with "launchwrapper" first as legacy Forge's launcher does (its own four options, everything else
// handed on), then as the game's Main (jopt-simple, --accessToken and --version required), and
// --userProperties through Gson, which the game does before it has a crash reporter. Prints what it
// read, one "name=value" a line; a value the game would refuse ends it with an exception.
public final class GameArguments {
    public static void main(String[] args) {
        List<String> game = new ArrayList<>(Arrays.asList(args).subList(1, args.length));
        if (args[0].equals("launchwrapper")) {
            OptionParser parser = new OptionParser();
            parser.allowsUnrecognizedOptions();
            OptionSpec<String> profile = parser.accepts("version", "The version we launched with").withRequiredArg();
            OptionSpec<File> gameDir = parser.accepts("gameDir", "Alternative game directory").withRequiredArg().ofType(File.class);
            OptionSpec<File> assetsDir = parser.accepts("assetsDir", "Assets directory").withRequiredArg().ofType(File.class);
            OptionSpec<String> tweakClass = parser.accepts("tweakClass", "Tweak class(es) to load").withRequiredArg()
                    .defaultsTo("net.minecraft.launchwrapper.VanillaTweaker");
            OptionSpec<String> nonOption = parser.nonOptions();
            OptionSet options = parser.parse(game.toArray(new String[0]));
            System.out.println("tweakClass=" + String.join(",", options.valuesOf(tweakClass)));
            // The tweaker hands the game its three options back, after everything launchwrapper did
            // not know.
            game = new ArrayList<>(options.valuesOf(nonOption));
            game.addAll(Arrays.asList("--version", options.valueOf(profile), "--gameDir", options.valueOf(gameDir).getPath(),
                    "--assetsDir", options.valueOf(assetsDir).getPath()));
        }
        OptionParser parser = new OptionParser();
        parser.allowsUnrecognizedOptions();
        parser.accepts("demo");
        parser.accepts("fullscreen");
        OptionSpec<File> gameDir = parser.accepts("gameDir").withRequiredArg().ofType(File.class).defaultsTo(new File("."));
        OptionSpec<File> assetsDir = parser.accepts("assetsDir").withRequiredArg().ofType(File.class);
        OptionSpec<String> username = parser.accepts("username").withRequiredArg().defaultsTo("Player");
        OptionSpec<String> uuid = parser.accepts("uuid").withRequiredArg();
        OptionSpec<String> accessToken = parser.accepts("accessToken").withRequiredArg().required();
        OptionSpec<String> version = parser.accepts("version").withRequiredArg().required();
        OptionSpec<String> userProperties = parser.accepts("userProperties").withRequiredArg().defaultsTo("{}");
        OptionSpec<String> assetIndex = parser.accepts("assetIndex").withRequiredArg();
        OptionSpec<String> userType = parser.accepts("userType").withRequiredArg().defaultsTo("legacy");
        OptionSpec<String> rest = parser.nonOptions();
        OptionSet options = parser.parse(game.toArray(new String[0]));
        JsonObject properties = new Gson().fromJson(options.valueOf(userProperties), JsonObject.class);
        System.out.println("username=" + options.valueOf(username));
        System.out.println("uuid=" + options.valueOf(uuid));
        System.out.println("accessToken=" + options.valueOf(accessToken));
        System.out.println("version=" + options.valueOf(version));
        System.out.println("gameDir=" + options.valueOf(gameDir).getPath());
        System.out.println("assetsDir=" + (options.has(assetsDir) ? options.valueOf(assetsDir).getPath() : ""));
        System.out.println("assetIndex=" + (options.has(assetIndex) ? options.valueOf(assetIndex) : ""));
        System.out.println("userType=" + options.valueOf(userType));
        System.out.println("userProperties=" + properties);
        System.out.println("unrecognised=" + String.join(" ", options.valuesOf(rest)));
    }
}
