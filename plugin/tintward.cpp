// placeholder until the plugin class lands
