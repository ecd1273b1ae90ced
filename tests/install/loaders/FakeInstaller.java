// A stand-in for a Forge or NeoForge installer, run as `java -jar <jar> --installClient <game folder>`.
// What it does is packed beside it in the jar: fake/id (the version folder to write), fake/required
// (library paths that must be in place), optionally fake/sleep, fake/stdout, fake/stderr, fake/partial
// (a folder under versions made before failing) and fake/exit. Like the real installers it refuses a game folder without launcher_profiles.json and
// writes versions/<id>/<id>.json from the jar's own version.json.
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

public class FakeInstaller {
    static String resource(String name) throws IOException {
        try (InputStream in = FakeInstaller.class.getResourceAsStream("/" + name)) {
            return in == null ? null : new String(in.readAllBytes(), StandardCharsets.UTF_8);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) {
            System.err.println("usage: --installClient <game folder>");
            System.exit(64);
        }
        Path game = Paths.get(args[1]).toAbsolutePath().normalize();
        if (!Paths.get("").toAbsolutePath().normalize().equals(game)) {
            System.err.println("not started in the game folder");
            System.exit(65);
        }
        System.out.println("Installing client into " + game);
        String sleep = resource("fake/sleep");
        if (sleep != null) Thread.sleep(Long.parseLong(sleep.trim()));
        if (!Files.isRegularFile(game.resolve("launcher_profiles.json"))) {
            System.err.println("There is no minecraft launcher profile in " + game);
            System.exit(66);
        }
        String required = resource("fake/required");
        for (String line : required == null ? new String[0] : required.split("\n")) {
            if (line.isEmpty()) continue;
            if (!Files.isRegularFile(game.resolve("libraries").resolve(line))) {
                System.err.println("Missing library " + line);
                System.exit(67);
            }
        }
        String out = resource("fake/stdout");
        if (out != null) System.out.print(out);
        String err = resource("fake/stderr");
        if (err != null) System.err.print(err);
        String partial = resource("fake/partial");
        if (partial != null) Files.createDirectories(game.resolve("versions").resolve(partial.trim()));
        String exit = resource("fake/exit");
        if (exit != null) System.exit(Integer.parseInt(exit.trim()));
        String id = resource("fake/id").trim();
        Path folder = game.resolve("versions").resolve(id);
        Files.createDirectories(folder);
        Files.writeString(folder.resolve(id + ".json"), resource("version.json"));
        System.out.println("Successfully installed client profile " + id);
    }
}
